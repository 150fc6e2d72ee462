#pragma once

namespace common {

// Held only as which of the main window's two language boxes is ticked; never stored.
enum class PrintLanguage { Russian, Kazakh };

}  // namespace common
