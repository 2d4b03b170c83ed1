/*
 * Adds, changes and deletes entries of ASPETTOM within the caller's transaction, passing each text
 * through the same trim and cut before it is stored.
 */
#include "app/stock/U_AspettoMerce.h"

#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
std::string Testo(const std::string& s) {
    std::string t = zel::Trim(s);
    // The cut follows the trim, so leading blanks do not use up the 12 places.
    if (t.size() > 12) t.resize(12);
    return t;
}
}  // namespace

int NuovoAspetto(zel::db::Transaction& tr, const TGeneratori& gen, const std::string& aspetto) {
    const std::string t = Testo(aspetto);
    if (t.empty()) return 0;
    // Without a connection for the generator, or when it yields a key below 1, the key comes from
    // Pk.
    int id = gen.Connessione ? newID_ASPM(gen, tr) : 0;
    if (id < 1) id = Pk(tr, "ID_ASPM");
    tr.Execute("Insert Into ASPETTOM (ID_ASPM, ASPETTO) Values (:ID, :A)", {{"ID", id}, {"A", t}});
    return id;
}

bool ModificaAspetto(zel::db::Transaction& tr, int ID_ASPM, const std::string& aspetto) {
    const std::string t = Testo(aspetto);
    if (t.empty()) return false;
    // False also when no entry has this key.
    return tr.Execute("Update ASPETTOM Set ASPETTO = :A Where ID_ASPM = :ID", {{"A", t}, {"ID", ID_ASPM}}) > 0;
}

void CancellaAspetto(zel::db::Transaction& tr, int ID_ASPM) {
    tr.Execute("Delete From ASPETTOM Where ID_ASPM = :ID", {{"ID", ID_ASPM}});
}

std::string DomandaCancellaAspetto(const std::string& aspetto) {
    return "Cancellare l'aspetto merci: " + zel::Trim(aspetto) + " ?";
}

}  // namespace zelvora
