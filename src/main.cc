#include "app/run.h"
#include "shell/gtk/gtk_platform.h"

int main(int argc, char** argv) {
  if (orvana::prints_version({argv + 1, argv + argc})) return 0;
  orvana::Opener opener;
  orvana::run(*orvana::make_gtk_platform(orvana::Automation::kRefused), opener);
}
