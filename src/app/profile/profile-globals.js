// The profile's page globals: the router and the account menu call them by name.
import { handleUpdateProfile, populateProfileScreen } from './profile-screen.js';
import { openDeleteAccountModal } from './delete-account.js';

export function publishProfileGlobals(page) {
  Object.assign(page, { populateProfileScreen, handleUpdateProfile, openDeleteAccountModal });
}
