// The shared dialog library's exports: one wizard-like sheet with which any
// client plug-in adds, modifies or views a resource of any type. Each call
// runs on the caller's UI thread and returns when the sheet has closed; a
// successful add or modify reaches the client through the master's
// resource messages. The first call loads the library's language texts.
// No exception leaves an export.
#pragma once

#include <platform/export.h>

#include <string>

// A new resource of the type code (the second argument is not read; pass 0).
PLEXA_EXTERN_C void AddTVKResource(int resourceType, int reserved);
// Edits a copy of the local store's resource of that type and id.
PLEXA_EXTERN_C void ModifyTVKResource(int resourceType, const std::wstring &resourceId);
// Shows the resource read-only; nothing is sent.
PLEXA_EXTERN_C void ViewTVKResource(int resourceType, const std::wstring &resourceId);
