// Symbol visibility for the project's shared objects.
//
// Every target is built with hidden visibility; what a library offers to the
// code that links it is marked PLEXA_API, and the functions a host binds by
// name are PLEXA_EXTERN_C (extern "C", visible).
#pragma once

#define PLEXA_API __attribute__((visibility("default")))
#define PLEXA_EXTERN_C extern "C" __attribute__((visibility("default")))
