#pragma once
// The e-shop requests of the item card and the category window: sent through
// the program's worker connection right after the change is stored, never
// waited for (a failure reaches the user through the task's default report).
namespace zelvora {

void EShopAggiornaArticolo(int ID_AAA);
void EShopCancellaArticolo(int ID_AAA);
void EShopAggiornaCategoria(int ID_CAT);
void EShopCancellaCategoria(int ID_CAT);

}  // namespace zelvora
