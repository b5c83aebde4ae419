// Whether the library server answered lately. After a request that could not
// reach it at all (no answer: the network or the server is down), browsing
// answers from the device at once for a while instead of waiting for every
// request to fail again — an unreachable host can take seconds per request.
// Any answer from the server, or the browser coming back online, ends it.
const QUIET_MS = 30000;

let failedAt = null;

function now() { return Date.now(); }

/** True when the error means no answer came (fetch rejects with a TypeError); HTTP errors are answers. */
export function isUnreachable(error) {
  return error instanceof TypeError;
}

export function noteServerFailure(error) {
  if (isUnreachable(error)) failedAt = now();
}

export function noteServerAnswer() {
  failedAt = null;
}

/** True within a while of a request that reached no server, with no answer since. */
export function serverLikelyUnreachable() {
  if (failedAt === null) return false;
  if (now() - failedAt > QUIET_MS) { failedAt = null; return false; }
  return true;
}

globalThis.window?.addEventListener?.('online', noteServerAnswer);
