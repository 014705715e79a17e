#include "host/private_secret_service.hpp"

namespace tavro::host {

namespace {

struct PrivateSecretService {
  SecretService parent;
};

struct PrivateSecretServiceClass {
  SecretServiceClass parent_class;
};

GObject* private_secret_service_constructor(GType type, guint n_properties,
                                            GObjectConstructParam* properties) {
  auto* parent = G_OBJECT_CLASS(
      g_type_class_peek_parent(g_type_class_peek(private_secret_service_get_type())));
  GObject* object = parent->constructor(type, n_properties, properties);
  // SecretService's constructor has just set the bus type; the object is still
  // under construction, so the construct-only property may be reset. With no bus
  // type the proxy keeps its "g-connection".
  g_object_set(object, "g-bus-type", G_BUS_TYPE_NONE, nullptr);
  return object;
}

void private_secret_service_class_init(gpointer klass, gpointer) {
  G_OBJECT_CLASS(klass)->constructor = private_secret_service_constructor;
}

}  // namespace

GType private_secret_service_get_type() {
  static const GType type = g_type_register_static_simple(
      SECRET_TYPE_SERVICE, "TavroPrivateSecretService", sizeof(PrivateSecretServiceClass),
      private_secret_service_class_init, sizeof(PrivateSecretService), nullptr,
      static_cast<GTypeFlags>(0));
  return type;
}

}  // namespace tavro::host
