// The browser backend (the WebAssembly build only).
#pragma once

// Chooses the page's canvas as the window. The browser program calls it first.
void platformuseweb();
