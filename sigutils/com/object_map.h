// The classes the library serves, in registration order.
#ifndef VTPAD_SIGUTILS_COM_OBJECT_MAP_H
#define VTPAD_SIGUTILS_COM_OBJECT_MAP_H

#include <span>

#include "com/class_factory.h"

struct ObjectMapEntry {
  const CLSID* pclsid;
  const wchar_t* szDescription;  // the default value of the class key
  CClassFactory::CreateFunction pfnCreate;
};

std::span<const ObjectMapEntry> ObjectMap();

// The shared factory of the class, created on first use; null for a class not served here.
IClassFactory* FindClassFactory(REFCLSID rclsid);

#endif
