// The floor of the start-up benchmark: a bare SDL2 program that opens a
// window of the application's size, paints one frame and ends, as the
// application does with QV_EXIT_AFTER_FIRST_FRAME. With --headless it only
// fills a picture of that size in memory (what a headless first frame
// costs without any application). Its window is drawn as the application's
// is: by SDL's software renderer, without GL (see SdlWindow::open).
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const int width = 640, height = 1136;  // 320 x 568 points at scale 2
  if (argc > 1 && std::strcmp(argv[1], "--headless") == 0) {
    std::vector<unsigned> pixels(static_cast<size_t>(width) * height, 0xFFF7F7F7u);
    std::printf("%u\n", pixels[pixels.size() / 2] & 0xFF);
    return 0;
  }
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                        SDL_WINDOW_SHOWN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetRenderDrawColor(renderer, 0xF7, 0xF7, 0xF7, 0xFF);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  std::fflush(nullptr);
  std::_Exit(0);
}
