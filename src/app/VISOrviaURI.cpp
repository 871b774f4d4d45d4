#include "app/VISOrviaURI.h"

#include "foundation/VISSecretMasking.h"

VISOrviaURI::VISOrviaURI(const std::string& varnOrviaString)
    : varnOrviaString_(VISSecretMasking::maskSessionIdInURI(varnOrviaString)) {}
