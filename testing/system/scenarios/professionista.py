"""A professional's invoice typed in the sales document editor (Vendite -> Documenti
accompagnatori) on the demo company: "Nuovo", the document name and the customer picked
by name, a free row of 1000.00 at 22 %, then on the "Professionista" page the withholding
picked by name among the credits and debits, the professional's fund picked by name and
the expenses on the taxable amount typed; saved. Once the program has ended, the head's
charges and totals are read from the company database.

The set-up is the 'fattura' scenario's (document name, causal, customer, VAT code),
with a withholding of 20 % and a fund of 4 % at 22 % VAT."""
import importlib.util
import os

import vendite
from vendite import clic, in_pagina, record as righe, salva, scegli_nella_lista, scegli_nella_ricerca
import zelsys
from zelsys import check, expect

_spec = importlib.util.spec_from_file_location("fattura", os.path.join(os.path.dirname(__file__), "fattura.py"))
fattura = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(fattura)

RITENUTA = "Ritenuta acconto"
CASSA = "Cassa previdenza"
PAGINA_PROFESSIONISTA = (436 + 50, 130 + 12)
ADDEBITO_1 = in_pagina(100 + 100, 32 + 10)
CASSA_CAMPO = in_pagina(100 + 100, 232 + 10)
SPESE_CAMPO = in_pagina(440 + 45, 260 + 10)


def prepare(p):
    fattura.prepare(p)
    p.sql(f"""
INSERT INTO AD (DES, PER) SELECT '{RITENUTA}', -20 FROM RDB$DATABASE
  WHERE NOT EXISTS (SELECT 1 FROM AD WHERE DES = '{RITENUTA}');
INSERT INTO RIVALSA_CASSA (DES, PER, ID_IVA) SELECT '{CASSA}', 4, (SELECT FIRST 1 ID_IVA FROM IVA WHERE IV_A = '{p.nome_iva}')
  FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM RIVALSA_CASSA WHERE DES = '{CASSA}');
COMMIT""")


def run(p):
    main = p.start_to_main_window(warnings_after_main=0)

    def apri():
        p.choose(main, zelsys.MENU_TITLES.index("Vendite"), 0)
    w = expect(p, apri, "documenti-accompagnatori", boxes=0, window="Documenti accompagnatori")
    clic(p, w, vendite.NUOVO)
    vendite.scegli_nome_documento(p, w, p.nome_documento)
    scegli_nella_ricerca(p, w, vendite.CLIENTE_CAMPO, "Bianchi", "cliente")
    vendite.riga_libera(p, w, "Consulenza", "1", "1000,00", p.nome_iva)
    clic(p, w, PAGINA_PROFESSIONISTA)
    scegli_nella_lista(p, w, ADDEBITO_1, RITENUTA)
    scegli_nella_lista(p, w, CASSA_CAMPO, CASSA)
    clic(p, w, SPESE_CAMPO)
    p.key("ctrl+a")
    p.type("15,50")
    p.key("Tab")
    p.shot("professionista")
    salva(p, w)
    p.end_program(main)

    fatture = righe(p, "select D.AD1, D.AD1T, D.CASSA_P, D.CASSA_T, D.SPESE_P_T, D.TOTIMPONIBILE, D.TOTIVA, "
                       "D.TOTALEFATTURA, D.TOTALEDAPAGARE, A.DES RITENUTA, R.DES CASSA from DOCMAST D "
                       "join AD A on A.ID_AD = D.ID_AD1 join RIVALSA_CASSA R on R.ID_RIVALSA_CASSA = D.ID_CASSA")
    check(len(fatture) == 1, f"one invoice saved with its withholding and fund: {fatture}")
    f = fatture[0]
    check((f["RITENUTA"], f["CASSA"]) == (RITENUTA, CASSA), f"the entries picked: {f}")
    # 1000 + 40 of fund, 22 % on both: 1268.80; to pay 1268.80 - 200 withheld + 15.50.
    check((f["AD1"], f["AD1T"], f["CASSA_P"], f["CASSA_T"], f["SPESE_P_T"]) == ("-20.000", "-200.00", "4.000", "40.00", "15.50"),
          f"its charges: {f}")
    check((f["TOTIMPONIBILE"], f["TOTIVA"], f["TOTALEFATTURA"], f["TOTALEDAPAGARE"]) ==
          ("1040.00", "228.80", "1268.80", "1084.30"), f"its totals: {f}")
