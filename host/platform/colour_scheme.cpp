#include "colour_scheme.h"

#include <gio/gio.h>

#include <cstdlib>

namespace safhar {

namespace {

constexpr int kPortalTimeoutMs = 300;

// Read() answers the value wrapped in one variant more than ReadOne() does
// (portal versions before 2); unwrap until the number shows.
GVariant* unwrap(GVariant* value) {
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

}  // namespace

ColourScheme portal_colour_scheme() {
  // Without an address GIO would try to autolaunch a bus; a window without a
  // session has no portal to ask anyway.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return ColourScheme::NoPreference;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return ColourScheme::NoPreference;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return ColourScheme::NoPreference;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  value = unwrap(value);
  ColourScheme scheme = ColourScheme::NoPreference;
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    // 0: no preference, 1: prefer dark, 2: prefer light.
    const guint32 code = g_variant_get_uint32(value);
    scheme = code == 1 ? ColourScheme::Dark : code == 2 ? ColourScheme::Light : ColourScheme::NoPreference;
  }
  if (value) g_variant_unref(value);
  return scheme;
}

}  // namespace safhar
