#pragma once

/// The skin layout's number among the executable's resources (type "XML").
constexpr int SKIN_LAYOUT_RESOURCE = 129;

/// Registers the resources compiled into the executable (the skin layout).
void RegisterAppResources();
