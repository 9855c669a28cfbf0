// Window procedures of the toolbar's own windows, installed by CreateToolbar.
#pragma once

struct MainWindow;

void SubclassReBar(MainWindow* win);
void SubclassToolbar(MainWindow* win);
void SubclassPageBox(MainWindow* win);
void SubclassFindBox(MainWindow* win);
