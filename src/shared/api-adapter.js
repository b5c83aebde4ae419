// The page's server API client: one import for every feature that talks to
// the library server. The pieces live under ./api/.
import { apiDelete, apiFetch, apiGet, apiPost, apiPut, authFetch, catalogFetch } from './api/server-requests.js';
import { clearTokens, refreshAccessToken, storeTokens, tokenExpiringSoon } from './api/tokens.js';
import { getDeviceId, installDeviceHeader, installDeviceIdFetch } from './api/device-id.js';
import {
  cachedJson, forgetCachedResponses, readCachedResponse, responseCacheInUse, revalidateCachedResponse, writeCachedResponse,
} from './api/response-cache.js';
import { b2ClientWrapper, loadSavedSettings } from './api/cdn-settings.js';

export {
  apiDelete, apiFetch, apiGet, apiPost, apiPut, authFetch, catalogFetch,
  clearTokens, refreshAccessToken, storeTokens, tokenExpiringSoon,
  getDeviceId, installDeviceHeader, installDeviceIdFetch,
  cachedJson, forgetCachedResponses, readCachedResponse, responseCacheInUse, revalidateCachedResponse, writeCachedResponse,
  b2ClientWrapper, loadSavedSettings,
};

/** Publishes the entry points that markup handlers and other modules call by name. */
export function publishApiGlobals(target = globalThis) {
  Object.assign(target, {
    authFetch, apiFetch, apiGet, apiPost, apiPut, apiDelete, catalogFetch,
    storeTokens, clearTokens, tokenExpiringSoon, refreshAccessToken,
    getDeviceId, installDeviceHeader,
    cachedJson, readCachedResponse, writeCachedResponse, revalidateCachedResponse,
    loadSavedSettings,
  });
  if (!target.b2ClientWrapper) target.b2ClientWrapper = b2ClientWrapper;
}
