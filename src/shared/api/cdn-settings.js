// The CDN base for book files. The server names it once; from then on it is
// read from the store, so later starts need no request for it.
import { pageStore } from './page-context.js';
import { authFetch } from './server-requests.js';

export const CDN_KEY = 'cfg_b2_cdn';
export const ENDPOINT_KEY = 'cfg_b2_endpoint';
export const BUCKET_KEY = 'cfg_b2_bucket';

/** The storage client's settings; configured only when all three are known. */
export const b2ClientWrapper = {
  endpoint: '',
  bucket: '',
  cdnUrl: '',
  configure({ endpoint, bucket, cdnUrl }) {
    this.endpoint = endpoint || '';
    this.bucket = bucket || '';
    this.cdnUrl = cdnUrl ? (cdnUrl.endsWith('/') ? cdnUrl : cdnUrl + '/') : '';
  },
  get isConfigured() {
    return Boolean(this.endpoint && this.bucket && this.cdnUrl);
  },
};

async function askServerForCdn() {
  try {
    const response = await authFetch('/api/config');
    if (!response.ok) return '';
    const config = await response.json();
    return config && typeof config.cdnUrl === 'string' ? config.cdnUrl : '';
  } catch {
    // Without the server, book files go through /api/pdf this run.
    return '';
  }
}

export async function loadSavedSettings() {
  const store = pageStore();
  const endpoint = store.get(ENDPOINT_KEY) || '';
  const bucket = store.get(BUCKET_KEY) || '';
  let cdnUrl = store.get(CDN_KEY) || '';
  if (!cdnUrl) {
    cdnUrl = await askServerForCdn();
    if (cdnUrl) store.set(CDN_KEY, cdnUrl);
  }
  const wrapper = globalThis.b2ClientWrapper || b2ClientWrapper;
  wrapper.configure({ endpoint, bucket, cdnUrl });
  globalThis.__cdnUrl = cdnUrl || null;
  return cdnUrl || null;
}
