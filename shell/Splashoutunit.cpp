/*
 * A borderless form, centred on the screen, whose one image fills it and is loaded from the
 * program folder.
 */
#include "shell/Splashoutunit.h"

#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "base/Globals.h"

TSplashOut::TSplashOut(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetBounds(Left(), Top(), FormWidth, FormHeight);

  Image1 = new TImage(this);
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, FormWidth, FormHeight);
  // Uses GetProgramFolder while the global ProgramFolder is still empty.
  const std::string folder = ProgramFolder.empty() ? GetProgramFolder() : ProgramFolder;
  Image1->Picture()->LoadFromFile(PlatformPath(folder + ImageName));
}
