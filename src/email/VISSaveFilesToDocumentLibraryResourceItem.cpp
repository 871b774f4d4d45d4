#include "email/VISSaveFilesToDocumentLibraryResourceItem.h"

#include "json/VISClassInfoBuilder.h"

const VISClassInfo& VISSaveFilesToDocumentLibraryResourceItem::staticClassInfo() {
  using Item = VISSaveFilesToDocumentLibraryResourceItem;
  static const VISClassInfo info =
      VISClassInfoBuilder<Item>("VISSaveFilesToDocumentLibraryResourceItem")
          .string("url", &Item::url, &Item::setUrl)
          .build();
  return info;
}
