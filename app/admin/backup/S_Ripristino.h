#pragma once
// The rules of the restore window: a backup archive (zip or 7z, from the backup
// window or the console program) put back into the open company. Each year's
// backup is restored into a temporary database next to the working one, which is
// replaced only once the restore has succeeded: a failed restore leaves the
// company as it was.
//
// Only the members a restore needs are extracted (the year folders' backup.gbk
// and marker files; with images, what lies under Img, Report and eCommerce), and
// an archive holding any member that would land outside the company folder
// (absolute, "..", drive letter) or a link is refused whole.
#include <functional>
#include <optional>
#include <string>

#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ZelFunctionBase.h"
#include "platform/db/Services.h"

namespace zelvora {

// A restore through a database server that names the database as it knows it
// (an alias, or its path there): the backup goes first into a new database
// beside the working one (at the path the server gives for it, + ".ripristino"),
// and only once that succeeded into the working database, which is thus never
// replaced by a backup that cannot be restored whole; the copy is then dropped.
// A working database that does not exist yet is restored straight away. Raises
// with the reason; after a failure of the last step the message says where the
// restored copy is.
void RipristinaNelServer(const zel::db::ServiceParams& servizio, const std::string& backup, const std::string& database);

struct TAmbienteRipristino {
    TVarGlob* G = nullptr;
    std::string CodiceId;  // the company's identification code (archive password)
    CAvviso Avviso;        // warning / information box
    // A question with "OK" and "Annulla": true for "OK".
    std::function<bool(const std::string& testo)> Domanda;
    // The password dialog, filled with the password rebuilt from the name;
    // nullopt when the user cancels. Empty: the rebuilt password is used.
    std::function<std::optional<std::string>(const std::string& proposta)> ChiediPassword;
    std::function<void(const std::string&)> Stato;
    // Stops the per-user service and closes the main connection.
    std::function<void()> FermaServizioUtente;
    std::function<void()> ChiudiConnessione;
    // Other connections to the database server (the restore refuses while > 0).
    std::function<int()> UtentiConnessi;
    // The safety copy made before anything is replaced: the archive's path, ""
    // when it failed.
    std::function<std::string()> Autobackup;
    // The marker file of the support office (no safety copy there); "" none.
    std::string FileUfficioAssistenza;
};

class TRipristino {
public:
    explicit TRipristino(TAmbienteRipristino amb);

    // Restores `archivio` into the open company. daCompattazione: started by the
    // maintenance compaction (no confirmation, no safety copy). True when every
    // database restore succeeded.
    bool Ripristina(const std::string& archivio, bool AnniPrec, bool IncludiImg, bool daCompattazione = false);

    // Restores backup.gbk of folder CartellaGbk into the database of folder
    // CartellaDB (128 and above: CartellaGbk itself). A missing backup file does
    // nothing and counts as success.
    bool RipristinaGBK_New(TCartellaDati CartellaGbk, TCartellaDati CartellaDB = 255);

    // Why the last restore stopped ("" when it did not).
    const std::string& Errore() const { return errore_; }

private:
    void Avvisa(const std::string& t);
    void Stato(const std::string& t) const;
    void Chiusura();

    TAmbienteRipristino amb_;
    std::string errore_;
};

}  // namespace zelvora
