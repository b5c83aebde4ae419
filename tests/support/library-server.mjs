// The reference library server for tests, on the origin the page was built for.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { buildConfig, LIBRARY_SERVER, ROOT } from './paths.mjs';
import { startListening, stopProcess, tempDir } from './processes.mjs';

/** Builds the demo library once (the command is idempotent) and answers its database path. */
export function demoDatabase() {
  return execFileSync(path.join(ROOT, 'bin', 'demo-library'), [], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] })
    .trim().split('\n').pop();
}

/**
 * Starts the server on the page's configured port with a private copy of the
 * demo database (`demo: true`) or an empty one.
 */
export async function startLibraryServer({ origin: serverOrigin, demo = false, args = [] } = {}) {
  const origin = new URL(serverOrigin || buildConfig().serverOrigin);
  const dir = tempDir('safhar-server');
  const db = path.join(dir, 'library.db');
  if (demo) fs.copyFileSync(demoDatabase(), db);
  const port = origin.port || '80';
  let server;
  try {
    server = await startListening(LIBRARY_SERVER, ['--port', port, '--db', db, ...args]);
  } catch (err) {
    throw new Error(`could not start the library server on port ${port} (is another one running?): ${err.message}`);
  }
  return {
    url: server.url,
    db,
    async stop() {
      await stopProcess(server.child);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
