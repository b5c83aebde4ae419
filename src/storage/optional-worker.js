// A worker the page can do without: started on first use, its requests
// matched to answers { id, ok, message, ... } by id. Where no worker runs
// (node, a script that cannot start, a thread that died) `start()` answers
// null, and after a death every waiting request fails and none is tried again:
// the caller then does the work on the page's thread.

export class OptionalWorker {
  /**
   * @param {string} url
   * @param {{cannotStart: string, onLost?: (event: any) => void, lostError: () => Error}} options
   *   the warning when the worker cannot start; a call when it dies; the error waiting requests get then
   */
  constructor(url, { cannotStart, onLost = () => {}, lostError }) {
    this.url = url;
    this.options = { cannotStart, onLost, lostError };
    this.worker = null;
    this.unavailable = false;
    this.nextId = 1;
    this.waiting = new Map();
  }

  /** The running worker, or null where none runs. */
  start() {
    if (this.worker || this.unavailable) return this.worker;
    if (typeof Worker !== 'function') { this.unavailable = true; return null; }
    let worker;
    try {
      worker = new Worker(this.url);
    } catch (error) {
      console.warn(this.options.cannotStart, error && error.message ? error.message : String(error));
      this.unavailable = true;
      return null;
    }
    worker.onmessage = ({ data }) => {
      const request = this.waiting.get(data && data.id);
      if (!request) return;
      this.waiting.delete(data.id);
      if (data.ok) request.resolve(data);
      else request.reject(new Error(data.message || 'worker request failed'));
    };
    worker.onerror = (event) => {
      if (event && typeof event.preventDefault === 'function') event.preventDefault();
      this.unavailable = true;
      worker.terminate();
      this.worker = null;
      this.options.onLost(event);
      for (const { reject } of this.waiting.values()) reject(this.options.lostError());
      this.waiting.clear();
    };
    this.worker = worker;
    return worker;
  }

  /** Whether `worker` (a value `start()` gave) is still the running one. */
  isRunning(worker) {
    return worker !== null && this.worker === worker;
  }

  /** A fresh request id and the promise of its answer; `forget(id)` drops it. */
  expect() {
    const id = this.nextId++;
    const answer = new Promise((resolve, reject) => { this.waiting.set(id, { resolve, reject }); });
    return { id, answer };
  }

  forget(id) {
    const request = this.waiting.get(id);
    this.waiting.delete(id);
    return request;
  }

  /** Posts `message` with a fresh id to `worker`; resolves with the answer's data. */
  ask(worker, message) {
    const { id, answer } = this.expect();
    worker.postMessage({ ...message, id });
    return answer;
  }
}
