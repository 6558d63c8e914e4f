// Printer devices: the DOS device names and the devices of this system that
// stand for them; tests point a name at a file instead.
#include "platform/printer.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

struct PrinterDevice {
  const char* name;     // DOS device name, compared without regard to case
  const char* device;   // the system's device file
  char redirect[4096];  // the test hook's file; "" for the device
};

static PrinterDevice printers[] = {
    {"LPT1", "/dev/lp0", ""},   {"LPT2", "/dev/lp1", ""},   {"LPT3", "/dev/lp2", ""},
    {"COM1", "/dev/ttyS0", ""}, {"COM2", "/dev/ttyS1", ""}, {"COM3", "/dev/ttyS2", ""},
};

static PrinterDevice* find_printer(const char* name) {
  if (!name) return nullptr;
  for (PrinterDevice& p : printers)
    if (strcasecmp(p.name, name) == 0) return &p;
  return nullptr;
}

const char* printer_path(const char* device) {
  PrinterDevice* p = find_printer(device);
  if (!p) return nullptr;
  return p->redirect[0] ? p->redirect : p->device;
}

void set_printer_path(const char* device, const char* path) {
  PrinterDevice* p = find_printer(device);
  if (p) snprintf(p->redirect, sizeof p->redirect, "%s", path ? path : "");
}
