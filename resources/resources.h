#pragma once

/// Registers the resources compiled into the executable (the skin layout, XML 129).
void RegisterAppResources();
