#pragma once

#include <memory>

#include "json/VISSerializable.h"

// A copy of a serialisable object, made through its class's members, whose "sessionId" member is
// the empty text: the session id is a credential and is never written into a job's state file.
class VISSessionlessCopy {
 public:
  // None when the object's class cannot make a new instance.
  static VISSerializableRef copy(const VISSerializable& object);
  // The member value of such a copy, for a job's "payload" and "identifier"; none for none.
  static VISMemberValue memberValue(const std::shared_ptr<VISSerializable>& object);
};
