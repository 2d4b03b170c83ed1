"""The goods receipt's navigator on the demo company: "Carico / Scarico Merci" opens on
the last receipt; the previous one is shown with its "<", its note typed and "Salva";
">" shows the last again, "|<" the first. Once the program has ended: the older receipt
holds the note and still its one row of 4, the last one has no note.

The set-up gives the demo company a supplier, an item and two receipts of it."""
from vendite import record
import zelsys
from zelsys import check

FORNITORE = 990401
ARTICOLO = 990402
PRIMO, SECONDO = 990411, 990412
CARICO = "Carico / Scarico Merci"
zelsys.FORMS.update({CARICO: ("app/stock/windows/U_FCaricoMerci.zfm", (0, 0))})
NOTA = "Controllato"


def prepare(p):
    p.sql(f"""
INSERT INTO FORN (ID_FOR, RAG, D) VALUES ({FORNITORE}, 'Bulloneria Srl', 0);
INSERT INTO AAA (ID_AAA, N, DES, CODA, CODN, ID_M, ID_PADRE, ACQ, D)
  VALUES ({ARTICOLO}, {ARTICOLO}, 'Bullone navigato', 'BN1', '8004', 1, -1, 2, 0);
INSERT INTO CARICO (ID_CARICO, NDOC, DATDOC, CS, ID_FOR) VALUES ({PRIMO}, 51, CURRENT_DATE, 'C', {FORNITORE});
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES ({PRIMO}, {ARTICOLO}, 'C', 4, 2, 1);
INSERT INTO CARICO (ID_CARICO, NDOC, DATDOC, CS, ID_FOR) VALUES ({SECONDO}, 52, CURRENT_DATE, 'C', {FORNITORE});
INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES ({SECONDO}, {ARTICOLO}, 'C', 6, 2, 1);
COMMIT""")


def run(p):
    main = p.start_to_main_window()
    c = p.open_toolbar(main, "CaricoMerci", CARICO)
    p.shot("ultimo-carico")
    p.click_control(c, CARICO, "BtnPrec")
    p.shot("carico-precedente")
    p.fill_control(c, CARICO, "NOTE", NOTA)
    p.click_control(c, CARICO, "BtnSalva")
    p.shot("carico-annotato")
    p.click_control(c, CARICO, "BtnSucc")
    p.shot("carico-seguente")
    p.click_control(c, CARICO, "BtnPrimo")
    p.shot("primo-carico")
    zelsys.close_window(p, c)
    p.end_program(main)

    carichi = record(p, f"select H.ID_CARICO, coalesce(cast(H.NOTE as varchar(60)), '') NOTE, count(R.ID_CARICO_DET) N, "
                        f"cast(sum(R.QUAN) as integer) Q from CARICO H join CARICO_DET R on R.ID_CARICO = H.ID_CARICO "
                        f"where H.ID_CARICO in ({PRIMO}, {SECONDO}) group by H.ID_CARICO, cast(H.NOTE as varchar(60)) order by H.ID_CARICO")
    check(carichi == [{"ID_CARICO": str(PRIMO), "NOTE": NOTA, "N": "1", "Q": "4"},
                      {"ID_CARICO": str(SECONDO), "NOTE": "", "N": "1", "Q": "6"}],
          f"the note on the receipt reached with \"<\", the rows as they were: {carichi}")
