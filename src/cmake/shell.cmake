# Application shell: start-up, window controller, main window, launch screen, settings, help and
# the developer tools.
target_sources(tarvo_ui PRIVATE
)
