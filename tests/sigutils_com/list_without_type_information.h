// A point list of another implementation, built the way a C program or C++ compiled without
// type information builds one: its object carries no C++ type information at all.
#pragma once

#include <vector>

#include "com/signature_com_interfaces.h"
#include "data/signature_point.h"

// Returns the list holding one reference. Its GetData answers an address that is not this
// process's array of the points.
ISignaturePoints* NewListWithoutTypeInformation(std::vector<SignaturePoint> points);
