// A script object of another implementation, built the way a C program or C++ compiled without
// type information builds one: a handler or sink that carries no C++ type information at all.
#pragma once

#include <functional>
#include <memory>

#include "vtpad_activex_interfaces.h"

namespace activex_test {

// Releases the reference from where the object was built: a call made elsewhere would be
// checked against C++ type information the object does not have (a sanitizer's false alarm).
struct ReceiverWithoutTypeInformationRelease {
  void operator()(IDispatch* receiver) const;
};
using ReceiverWithoutTypeInformation = std::unique_ptr<IDispatch, ReceiverWithoutTypeInformationRelease>;

// Holds one reference to a new object that is called as a plain function, and answers for the
// control's source interface too; each call hands its event object to `received`.
ReceiverWithoutTypeInformation NewReceiverWithoutTypeInformation(std::function<void(IDispatch* event)> received);

}  // namespace activex_test
