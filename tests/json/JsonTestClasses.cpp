#include "JsonTestClasses.h"

#include "json/VISClassInfoBuilder.h"

const VISClassInfo& VISTestNote::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISTestNote>("VISTestNote").string("text", &VISTestNote::text).build();
  return info;
}

const VISClassInfo& VISTestEmpty::staticClassInfo() {
  static const VISClassInfo info = VISClassInfoBuilder<VISTestEmpty>("VISTestEmpty").build();
  return info;
}

const VISClassInfo& VISTestRecord::staticClassInfo() {
  using R = VISTestRecord;
  static const VISClassInfo info =
      VISClassInfoBuilder<R>("VISTestRecord")
          .string("title", &R::title)
          .number("count", &R::count)
          .boolean("flag", &R::flag)
          .date("when", &R::when)
          .url("link", &R::link)
          .mutableList("tags", &R::tags)
          .mutableList("scores", &R::scores)
          .mutableList("notes", &R::notes)
          .list("fixed", &R::fixed)
          .mutableList("untyped", &R::untyped)
          .object("note", &R::note)
          .member(
              "state", VISMemberKind::Number,
              [](const R& record) -> VISMemberValue { return VISNumber(record.state); },
              [](R& record, const VISMemberValue& value) {
                auto number = std::get_if<VISNumber>(&value);
                record.state = number ? static_cast<int>(number->int64Value()) : 0;
              })
          .string("hidden", &R::hidden)
          .build();
  return info;
}

const VISClassInfo& VISTestDerivedRecord::staticClassInfo() {
  static const VISClassInfo info = VISClassInfoBuilder<VISTestDerivedRecord>(
                                       "VISTestDerivedRecord", &VISTestRecord::staticClassInfo())
                                       .string("extra", &VISTestDerivedRecord::extra)
                                       .build();
  return info;
}

const VISClassInfo& VISTestOther::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISTestOther>("VISTestOther").string("name", &VISTestOther::name).build();
  return info;
}

const VISClassInfo& VISTestOpaque::staticClassInfo() {
  static const VISClassInfo info = VISClassInfoBuilder<VISTestOpaque>("VISTestOpaque")
                                       .string("secret", &VISTestOpaque::secret)
                                       .notSerializable()
                                       .build();
  return info;
}

const VISClassInfo& VISTestConnection::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISTestConnection>("VISTestConnection", &VISTestOpaque::staticClassInfo())
          .url("url", &VISTestConnection::url)
          .build();
  return info;
}

const VISClassInfo& VISTestAccessors::staticClassInfo() {
  using A = VISTestAccessors;
  static const VISClassInfo info =
      VISClassInfoBuilder<A>("VISTestAccessors")
          .string("name", &A::name, &A::setName)
          .member("noGetter", VISMemberKind::Boolean, nullptr, [](A&, const VISMemberValue&) {})
          .member(
              "noSetter", VISMemberKind::String,
              [](const A& object) -> VISMemberValue { return object.readOnly(); }, nullptr)
          .build();
  return info;
}

const VISClassInfo& VISTestHolder::staticClassInfo() {
  using H = VISTestHolder;
  static const VISClassInfo info = VISClassInfoBuilder<H>("VISTestHolder")
                                       .object("record", &H::record)
                                       .object("identifier", &H::identifier)
                                       .object("anything", &H::anything)
                                       .object("inner", &H::inner)
                                       .build();
  return info;
}

void registerJsonTestClasses() {
  for (const VISClassInfo* info :
       {&VISTestNote::staticClassInfo(), &VISTestEmpty::staticClassInfo(),
        &VISTestRecord::staticClassInfo(), &VISTestDerivedRecord::staticClassInfo(),
        &VISTestOther::staticClassInfo(), &VISTestOpaque::staticClassInfo(),
        &VISTestConnection::staticClassInfo(), &VISTestAccessors::staticClassInfo(),
        &VISTestHolder::staticClassInfo()}) {
    VISClassRegistry::shared().add(*info);
  }
}
