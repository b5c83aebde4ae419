// Where the tests find the built executables and the page's build options.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const BUILD_DIR = path.resolve(ROOT, process.env.SAFHAR_BUILD_DIR || 'build');
export const WEB_HOST = path.join(BUILD_DIR, 'host', 'safhar-library-web');
export const WINDOW_HOST = path.join(BUILD_DIR, 'host', 'safhar-library');
export const LIBRARY_SERVER = path.join(BUILD_DIR, 'server', 'safhar-library-server');

// The server origin the page was built for: the tests' library server must listen there.
export function buildConfig() {
  const file = path.join(ROOT, 'dist', 'build-config.json');
  if (!fs.existsSync(file)) throw new Error('dist/build-config.json is missing: build first (bin/build)');
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}
