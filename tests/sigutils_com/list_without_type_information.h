// A point list of another implementation, built the way a C program or C++ compiled without
// type information builds one: its object carries no C++ type information at all.
#pragma once

#include <memory>
#include <vector>

#include "com/signature_com_interfaces.h"
#include "data/signature_point.h"

// Releases the reference from where the list was built: a call made elsewhere would be checked
// against C++ type information the object does not have (a sanitizer's false alarm).
struct ListWithoutTypeInformationRelease {
  void operator()(ISignaturePoints* list) const;
};
using ListWithoutTypeInformation = std::unique_ptr<ISignaturePoints, ListWithoutTypeInformationRelease>;

// Holds one reference to a new list. Its GetData answers an address that is not this process's
// array of the points; GetSignaturePoint answers 0x20000003 for an index it does not hold. A `claimed_count` of 0 or more is what its Count answers instead of the
// number of points it holds; `point_reads`, when given, counts the calls of GetSignaturePoint.
ListWithoutTypeInformation NewListWithoutTypeInformation(std::vector<SignaturePoint> points, LONG claimed_count = -1,
                                                         int* point_reads = nullptr);
