/*
 * Applies the rules of a single document line and stores it. The setters copy item data and turn
 * the discount text into a percentage. CalcolaImporti needs quantity, a price and the discount
 * already set, and derives the amounts through ImportoRiga, whose product is worked out on
 * integers. Saving gives a new line its key before writing it.
 */
#include "app/records/recDOCDET.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjIva.h"

namespace zelvora {

namespace {
// a × b × c of three 4-decimal values, rounded to 4 decimals, ties to even.
zel::Currency Prodotto3(zel::Currency a, zel::Currency b, zel::Currency c) {
    const __int128 s = zel::Currency::Scale;
    // The raw product carries the scale three times, so dividing by its square leaves one; 128
    // bits give room for an intermediate that could overflow 64.
    const __int128 num = static_cast<__int128>(a.Raw()) * b.Raw() * c.Raw();
    const __int128 div = s * s;
    __int128 q = num / div, r = num % div;
    if (r < 0) r = -r;
    const __int128 doppio = 2 * r;
    // At an exact half an odd quotient moves away from zero and an even one stays: 5.5 units
    // become 6, 4.5 become 4.
    if (doppio > div || (doppio == div && (q % 2 != 0))) q += num < 0 ? -1 : 1;
    return zel::Currency::FromRaw(static_cast<std::int64_t>(q));
}
const zel::Currency Uno = zel::Currency::FromInt(1);
}  // namespace

zel::Currency ImportoRiga(zel::Currency prezzo, zel::Currency quantita, zel::Currency sconto) {
    // Price 10.125, quantity 3, discount 0.10: 10.13 × 3 × 0.90 = 27.351, returned as 27.35.
    const zel::Currency n = Prodotto3(Arrotonda(prezzo, 2), quantita, Uno - sconto);
    return Arrotonda(n, 2);
}

void rDOCDET::Init(int ID) {
    if (ID >= 1) return;
    *this = rDOCDET{};
    FORD = 1;
}

void rDOCDET::SetID_AAA(const TAmbienteRecord& amb, int ID) {
    if (ID == FID_AAA) return;
    FID_AAA = ID;
    TdbArticolo a(amb, ID);
    FID_PAG_AAA = 0;
    FID_UM = a.ID_UM();
    FID_IVA = a.ID_IVA();
    FCCO = Taglia(a.CCO(), 10);
}

double rDOCDET::CalcolaSconto(std::string_view testo) { return MyDB::ParSconto(testo); }

void rDOCDET::SetSCONTO(const std::string& testo) {
    if (testo == FSCONTO) return;
    FSCONTO = Taglia(testo, 8);
    FSCONTOCAL = Arrotonda4(CalcolaSconto(FSCONTO));
}

void rDOCDET::CalcolaImporti(const TAmbienteRecord& amb, int ID_IVA) {
    const int codice = ID_IVA == 7 ? FID_IVA : ID_IVA;
    zel::Currency r;
    {
        TDbIVA iva(amb, codice);
        r = iva.Aliquota() / 100;
    }
    zel::Currency p = Arrotonda4(FPREZZO);
    zel::Currency pi = Arrotonda4(FPREZZOIVATO);
    const zel::Currency q = FQUANTITA;
    const zel::Currency s = FSCONTOCAL / 100;
    // The net price wins when both are set. At 22 %, net 100 gives 122 gross; with net zero, gross
    // 122 gives net 100.
    if (!p.IsZero())
        pi = p * (Uno + r);
    else if (!pi.IsZero())
        p = pi / (Uno + r);
    FPREZZO = p.ToDouble();
    FPREZZOIVATO = pi.ToDouble();
    FIMPONIBILE = ImportoRiga(p, q, s);
    FIMPORTO = ImportoRiga(pi, q, s);
}

int rDOCDET::SalvaIn(zel::db::Transaction& tr) {
    if (FID_DOCDET < 1) FID_DOCDET = MyDB::Pk(tr, "ID_DOCDET");
    zel::db::Params p;
    Parametri(p);
    ScriviRiga(tr, "DOCDET", "ID_DOCDET", NomiCampi(), p, "Riga Documento");
    return FID_DOCDET;
}

int rDOCDET::Salva(const TAmbienteRecord& amb) {
    const rDOCDET prima = *this;
    return SalvaRecord(amb, "Riga Documento", [this](zel::db::Transaction& tr) { return SalvaIn(tr); },
                       [this, &prima] { *this = prima; });
}

}  // namespace zelvora
