/*
 * Loads one item with its variant names at construction, then answers further questions with
 * queries of their own. The loaded fields are a snapshot, while stock, prices and supplier codes
 * are read afresh at each call. Those later queries all depend on FID_AAA and on the copy of the
 * environment kept in amb_.
 */
#include "app/records/U_ObjArticolo.h"

namespace zelvora {

TdbArticolo::TdbArticolo(const TAmbienteRecord& amb, int ID) : amb_(amb) {
    FID_AAA = ID;
    LeggiLookup(amb_,
                "Select AAA.CODA, AAA.CODN, AAA.DES, AAA.ID_ASPM, AAA.ID_IVA, AAA.ID_VAL, AAA.ID_CAT, AAA.SCONTO1, "
                "AAA.SCONTO2, AAA.QUA_1, AAA.QUA_2, AAA.ID_UM, AAA.CHAR1, AAA.CHAR2, AAA.CHAR3, AAA.CCO, AAA.DATA1, "
                "AAA.DATA2, AAA.LOGIC1, AAA.LOGIC2, AAA.NUMERIC1, AAA.ID_M, TAGLIE.TAGLIA, COLORI.COLORE, ALTRO.ALTRO, "
                "AAA.ACQ, AAA.GIACENZA, AAA.ORD_CLI, AAA.ORD_FOR, AAA.RIORD, AAA.IMBAL, AAA.RAEE, AAA.RAEE_CCO, "
                "AAA.ID_NSERIE, AAA.SCORTA, AAA.EVAS, AAA.PESO, AAA.ID_PAG_AAA, AAA.DISTBASE, AAA.DETTAGL, AAA.PROVVIG, "
                "AAA.TIPO_PROV, Cast(AAA.PUNTI As Integer) As PUNTI From AAA "
                "Left Join TAGLIE On TAGLIE.ID_TAGLIA = AAA.ID_TAGLIA Left Join COLORI On COLORI.ID_COLORI = AAA.ID_COLORI "
                "Left Join ALTRO On ALTRO.ID_ALTRO = AAA.ID_ALTRO Where AAA.ID_AAA = :ID",
                {{"ID", ID}}, [this](const zel::db::Statement& st) { LeggiDa(st); }, "Impossibile leggere l'articolo");
    // Set again after the read because the Select does not fetch ID_AAA and the later queries need
    // the requested key.
    FID_AAA = ID;
}

std::string TdbArticolo::Foto(std::string_view N) const {
    std::string k = std::to_string(FID_AAA);
    // Key 42 with N "B1" gives "AB000042" after the folder; a key longer than six digits is kept
    // whole. No separator is added, so BmpDir must end with one.
    if (k.size() < 6) k.insert(0, 6 - k.size(), '0');
    return amb_.BmpDir + "A" + std::string(N.substr(0, 1)) + k;
}

std::string TdbArticolo::getCODF(int id_for) const {
    return LeggiTesto(amb_, "Select First 1 CODF From AAA_FOR Where ID_AAA = :A And ID_FOR = :F Order By DATACQ Desc",
                      {{"A", FID_AAA}, {"F", id_for}});
}

int TdbArticolo::getID_AAA_FOR(int id_for) const {
    return LeggiIntero(amb_,
                       "Select First 1 ID_AAA_FOR From AAA_FOR Where ID_AAA = :A And ID_FOR = :F Order By DATACQ Desc",
                       {{"A", FID_AAA}, {"F", id_for}});
}

std::string TdbArticolo::getTipoScarico() const {
    const int figlio = LeggiIntero(amb_, "Select First 1 ID_AAA From DISTINTA Where ID_AAAP = :A", {{"A", FID_AAA}});
    // A component row and DISTBASE 0 give "SD"; a component row with DISTBASE 1, or no component
    // row, gives "S".
    if (figlio > 0) return FDISTBASE != 0 ? "S" : "SD";
    return "S";
}

bool TdbArticolo::HaVarianti() const {
    return LeggiIntero(amb_, "Select Count(*) From AAA Where ID_PADRE = :A", {{"A", FID_AAA}}) > 0;
}

zel::Currency TdbArticolo::GiacenzaM(int Id_m) const {
    return LeggiValuta(amb_, "Select Sum(Coalesce(GIACENZA, 0)) From GIACENZA Where ID_AAA = :A And ID_M = :M",
                       {{"A", FID_AAA}, {"M", Id_m}});
}

zel::Currency TdbArticolo::Listino(int id_l) const {
    return LeggiValuta(amb_, "Select First 1 LISTINO From LISTINI_AAA Where ID_AAA = :A And ID_LISTINO = :L",
                       {{"A", FID_AAA}, {"L", id_l}});
}

zel::Currency TdbArticolo::GetProv(int id_l) const {
    zel::Currency p;
    if (id_l > 0)
        p = LeggiValuta(amb_, "Select First 1 PROVV From LISTINI_AAA Where ID_LISTINO = :L And ID_AAA = :A",
                        {{"A", FID_AAA}, {"L", id_l}});
    // A zero commission on the list cannot override the item's: list 0 and item 5 give 5, list 3
    // and item 5 give 3. With id_l 0 or below no query runs and the item's own is used.
    return p > zel::Currency{} ? p : FPROVVIG;
}

}  // namespace zelvora
