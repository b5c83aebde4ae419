// The account feature's page globals: the modal's and the navbar's inline
// handlers and the init routine call them by these names.
import { closeAuthModal, loadAuthConfig, openAuthModal } from './auth-modal.js';
import { attachDeepLinkListener, handleAppleSignIn, handleGoogleSignIn, handleSignInLink } from './desktop-auth.js';
import { checkUserSession, handleAuthReturnParams, handleUserLogout, initAccountListeners, restoreSession } from './session.js';
import { closeUserDropdown, renderAccountSection, toggleUserDropdown } from './account-section.js';

export function publishAccountGlobals(page) {
  Object.assign(page, {
    openAuthModal, closeAuthModal, loadAuthConfig,
    handleGoogleSignIn, handleAppleSignIn, handleSignInLink,
    checkUserSession, handleUserLogout, restoreSession, handleAuthReturnParams, initAccountListeners,
    attachDeepLinkListener, renderAccountSection, toggleUserDropdown, closeUserDropdown,
  });
}
