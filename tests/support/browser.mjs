// Debian's Chromium driven by playwright-core (never a downloaded browser).
import fs from 'node:fs';

import { chromium } from 'playwright-core';

import { tempDir } from './processes.mjs';

export const CHROMIUM = process.env.SAFHAR_CHROMIUM || '/usr/bin/chromium';

export async function launchChromium() {
  const profile = tempDir('safhar-chromium');
  // Without the background-networking switches Chromium floods the closed
  // network with refused connections.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  // Each profile holds tens of megabytes (the page's database, its saved
  // books): it goes once the browser has exited.
  const close = context.close.bind(context);
  context.close = async (...args) => {
    await close(...args);
    try { fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 }); } catch { /* left for the system's cleaning */ }
  };
  return context;
}
