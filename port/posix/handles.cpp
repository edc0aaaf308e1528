// The handles of the POSIX layer.
//
// Map of this file:
//   the list       every open object of the process (files.cpp, findfile.cpp,
//                  mutex.cpp make them through newobject, handle.h)
//   objectof       a handle checked for its kind
//   CloseHandle    any handle, through its object's own close
//
// Quirks handled here, each where it happens:
//   - INVALID_HANDLE_VALUE is the current process's pseudo handle on
//     Windows: CloseHandle of it does nothing and succeeds.
#include "port/posix/handle.h"

#include <mutex>

namespace {
std::mutex objectslock;
portobject *objects = nullptr;
} // namespace

void linkobject(portobject *object) {
    std::lock_guard<std::mutex> hold(objectslock);
    object->prev = nullptr;
    object->next = objects;
    if (objects != nullptr) objects->prev = object;
    objects = object;
}

void unlinkobject(portobject *object) {
    std::lock_guard<std::mutex> hold(objectslock);
    if (object->prev != nullptr) object->prev->next = object->next;
    else objects = object->next;
    if (object->next != nullptr) object->next->prev = object->prev;
}

portobject *objectof(HANDLE h, BOOL (*close)(portobject *object)) {
    portobject *object = static_cast<portobject *>(h);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || object->close != close) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

BOOL CloseHandle(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return TRUE; // the process's own handle: nothing to close
    if (h == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    portobject *object = static_cast<portobject *>(h);
    return object->close(object);
}
