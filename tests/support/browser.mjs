// Debian's Chromium driven by playwright-core (never a downloaded browser).
import { chromium } from 'playwright-core';

import { tempDir } from './processes.mjs';

export const CHROMIUM = process.env.SAFHAR_CHROMIUM || '/usr/bin/chromium';

export async function launchChromium() {
  // Without the background-networking switches Chromium floods the closed
  // network with refused connections.
  return chromium.launchPersistentContext(tempDir('safhar-chromium'), {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
