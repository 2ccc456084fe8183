// Driver misbehaviour that the simulated driver's forced results cannot express: a failure
// on the n-th call only, a malformed length, or no memory at a chosen moment. The overridden functions are defined in the
// test program, so the core linked into it calls them instead of the driver's; every call that
// is not steered goes on to the driver.
#pragma once

#include <cstdint>

namespace signing_test::overrides {

// The `nth` call of VTDeviceGetComPort from now on (1 = the next) answers `code`; 0 switches off.
void fail_com_port_on_call(int nth, int32_t code);
// VTRSAGetEncryptionCertId reports this byte length when asked for the size; -1 switches off.
void report_cert_id_length(int32_t bytes);
// The next VTControlSetAppName, the first call of a pad's construction, throws std::bad_alloc:
// the memory runs out while the session builds its pad.
void fail_pad_construction_once();
void reset();

}  // namespace signing_test::overrides
