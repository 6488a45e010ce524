#include "app/run.h"
#include "shell/gtk/gtk_platform.h"

int main() {
  orvana::Opener opener;
  orvana::run(*orvana::make_gtk_platform(orvana::Automation::kRefused), opener);
}
