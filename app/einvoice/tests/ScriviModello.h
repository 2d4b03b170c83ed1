#pragma once
// The received model written back through the binding (test aid).
#include "app/einvoice/Schema_VFPR12.h"
#include "app/einvoice/U_ObjFatturaElettronicaXML.h"

namespace zelvora {
fatturapa::TXMLFatturaElettronicaType ScriviModello(const TFeXML& f);
}
