"""The program closed by its close box: the exit question answered "Annulla" leaves
it running, answered "OK" ends it (both answers reach the program as such), after the
closing backup's warning (the backup window is not part of the program yet)."""
from zelsys import check


def run(p):
    main = p.start_to_main_window()
    p.close_program(main, "Annulla")
    p.wait_for("the question to go", lambda: p.titles() == ["Zelvora"])
    p.shot("resta-aperto")
    check(p.running(), "the program goes on after Annulla")
    p.end_program(main)
