/* Marks a function that calls an interface a caller handed in. Such an object may come from any
   implementation, one built in C or in C++ without type information among them, so a call on it
   cannot be checked against C++ type information: the sanitizer build leaves out that one check
   in the function so marked, and only there. A lambda is a function of its own and needs the
   mark where it makes such a call. */
#ifndef VTPAD_CALLERS_INTERFACES_H
#define VTPAD_CALLERS_INTERFACES_H

#define VTPAD_CALLS_CALLERS_INTERFACES __attribute__((no_sanitize("vptr")))

#endif
