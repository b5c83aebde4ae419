// Stands in for the desktop's browser and its URL-scheme handler in the
// window's sign-in test (run as SAFHAR_OPENER_COMMAND, in the background):
// Chromium completes the server's sign-in page at the address the window
// asked to open, and the safhar:// address it ends on is given to a new
// `safhar-library <link>` exactly as the desktop would. The choice made on
// the sign-in page comes from <XDG_DATA_HOME>/sign-in-choice.json; what
// happened goes to <XDG_DATA_HOME>/second-launch.json.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { launchChromium } from '../support/browser.mjs';
import { WINDOW_HOST } from '../support/paths.mjs';
import { signInLinkInChromium } from '../support/sign-in.mjs';

const dataHome = process.env.XDG_DATA_HOME;
const report = (result) => fs.writeFileSync(path.join(dataHome, 'second-launch.json'), JSON.stringify(result));

const choice = JSON.parse(fs.readFileSync(path.join(dataHome, 'sign-in-choice.json'), 'utf8'));
const context = await launchChromium();
try {
  const link = await signInLinkInChromium(context, process.argv[2], choice);
  const launch = spawnSync(WINDOW_HOST, [link], { env: process.env, encoding: 'utf8', timeout: 15000 });
  report({ link, status: launch.status, stderr: launch.stderr });
} catch (error) {
  report({ error: String(error && error.stack || error) });
} finally {
  await context.close();
}
