#pragma once

// Ownership of GObject references that leave the function that took them.

#include <memory>

#include <glib-object.h>

namespace tavro {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace tavro
