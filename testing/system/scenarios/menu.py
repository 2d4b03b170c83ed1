"""Every command of the main window's menus, chosen with the keyboard in its open
menu: each opens its window or its "... non registrata" warning, closed with its
button; "Fine" asks the exit question, answered Annulla, and the program goes on;
the company data window, last, closed with its Annulla button while the demo
company has no name yet, ends the program."""
import zelsys
from zelsys import check, expect, window_or_warning

W = "window"
# Per menu, its shown commands in order, with what each brings (default: one warning box).
MENU = [
    ("Servizi", ["Backup", "Ripristino", "Manutenzione", "TuttiReport", "ImpostazioniMail", "Aggiornamenti",
                 ("Fine", dict(exit_question=True))]),
    ("Contabilità", ["PrimaNota", "SchedeContabili", "Scadenzario", "RegistriIva", "RegistriIvaAnnuale", "Cespiti",
                     "Ratei", "Chiusura", "Apertura", "Bilanci",
                     # The guide, then the window with its warning: the demo year is not over.
                     ("CreaAnno", dict(address="https://www.zelvora.it/guida-nuovo-anno", window="Crea il nuovo anno",
                                       close=True)), "SelezioneAnno"]),
    ("Vendite", ["DocumentiAccompagnatori", "FattureDifferite", "GestioneOrdini", "RegistratoreCassa", "RiepilogoScontrini",
                 "StampaDocumentoDaA", "GestioneEffetti"]),
    ("Magazzino", ["Articoli", "Listini", "Etichette", "Inventario", "OrdiniFornitori", "CaricoMerci",
                   "RiepilogoCarico", "Produzione", "Statistiche"]),
    ("Archivi", ["Clienti", "Fornitori", "Banche", "Agenti", "Pagamenti", "AliquoteIva", "Spedizioni", "AspettoMerci",
                 "Valute", "Causali", "PianoDeiConti", "Categorie", "Rubrica"]),
    ("e-Commerce", ["ECOrdini", "ECAgg"]),
    ("?", ["Introduzione",  # the help file is not part of the demo installation: the warning says so
           ("Lezioni", dict(boxes=0, address="https://www.zelvora.it/lezioni")),
           ("Assistenza", dict(boxes=0, address="https://www.zelvora.it/assistenza")),
           ("Informazioni", dict(boxes=0, window="Dati azienda"))]),
]


def run(p):
    main = p.start_to_main_window()
    for m, (titolo, voci) in enumerate(MENU):
        check(zelsys.MENU_TITLES[m] == titolo, f"menu {m} is {titolo}")
        for k, voce in enumerate(voci):
            nome, cosa = voce if isinstance(voce, tuple) else (voce, {})

            def scegli(m=m, k=k):
                p.choose(main, m, k)
            if cosa.get("exit_question"):
                before = zelsys.box_ids(p)
                scegli()
                box = p.wait_window("Attenzione !", new_after=before)
                p.shot(nome)
                p.answer_box(box, "Annulla")
                check(p.running(), "the program goes on after Annulla")
                continue
            if not cosa:
                window_or_warning(p, scegli, nome)
                continue
            w = expect(p, scegli, nome, boxes=cosa.get("boxes", 1), address=cosa.get("address"),
                       window=cosa.get("window"))
            if cosa.get("close"):
                zelsys.close_window(p, w)
                continue
            if cosa.get("window"):
                # Its Annulla button, on a demo company without a name or VAT number yet:
                # the program does not go on without them and ends.
                p.click_client(w, 336 + 52, 425 + 12)
                check(p.wait_exit() == 0, "the program ends normally")
