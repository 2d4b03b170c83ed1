/*
 * Builds the EDI records of one document inside a database read, shows the problems collected on
 * the way, saves the text where the user chooses and then opens the portal if one is given.
 */
#include "app/einvoice/windows/U_Edi.h"

#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Messaggi.h"
#include "platform/core/Text.h"
#include "platform/os/ShellOpen.h"
#include "platform/ui/FileDialogs.h"

namespace zelvora {

void EsportaEdiDocumento(TSQLConnection& dati, int ID_DOC, const TAziendaEdi& az, const std::string& portale) {
    std::vector<std::string> problemi;
    std::optional<std::vector<std::string>> record;
    // Results go to outer variables because the dialog and file work run after this call.
    Lettura(dati, [&](zel::db::Transaction& tr) { record = EsportaEdi(tr, ID_DOC, az, problemi); });
    if (!record) return;
    for (const std::string& p : problemi) MessaggioAttenzione(p);
    zel::ui::TSaveDialog dlg(nullptr);
    dlg.SetTitle("Salva il file EDI");
    dlg.SetFilter("TXT|*.txt");
    // The number as BGM writes it.
    dlg.SetFileName("Edi_Euritmo_" + zel::Trim(record->front().substr(3 + 35 + 4 + 14 + 35 + 4 + 14 + 6, 35)) + ".txt");
    if (dlg.Execute()) {
        std::string file = dlg.FileName();
        // A bare "fattura" becomes "fattura.txt", while "fattura.edi" keeps its own extension.
        if (std::filesystem::path(file).extension().empty()) file += ".txt";
        // Binary mode keeps the line endings exactly as TestoEuritmo built them.
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        const std::string testo = TestoEuritmo(*record);
        f.write(testo.data(), static_cast<std::streamsize>(testo.size()));
        if (!f) MessaggioAttenzione("Impossibile scrivere il file " + file);
    } else {
        MessaggioAttenzione("Il file non è stato salvato");
    }
    // Reached after a cancelled save or failed write too, so the portal doesn't depend on a file
    // existing.
    if (portale.empty()) return;
    try {
        zel::os::OpenWithSystem(portale);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

}  // namespace zelvora
