#pragma once

#include "json/VISSerializable.h"

// A copy of a serialisable object, made through its class's members, whose "sessionId" member is
// the empty text: the session id is a credential and is never written into a job's state file.
class VISSessionlessCopy {
 public:
  // None when the object's class cannot make a new instance.
  static VISSerializableRef copy(const VISSerializable& object);
};
