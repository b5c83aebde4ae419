// The desktop's light or dark preference, which the page reads as the
// window's theme.
#pragma once

namespace safhar {

enum class ColourScheme { NoPreference, Light, Dark };

// The freedesktop settings portal's "color-scheme" (org.freedesktop.appearance),
// asked with a short timeout; NoPreference when there is no session bus or no
// portal, so the caller falls back to the toolkit's own setting.
ColourScheme portal_colour_scheme();

}  // namespace safhar
