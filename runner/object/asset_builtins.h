#pragma once
// The asset-name built-ins asset_get_index and asset_get_type: they read the
// name, ask the asset tables (and, for the index, the constant table) and set
// the result.

// Adds them to the built-in function table, last of the resource group.
void Asset_RegisterNameFunctions();
