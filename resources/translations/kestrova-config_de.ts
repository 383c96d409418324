<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>kestrova</name>
    <message>
        <source>  Advanced Settings  </source>
        <translation>  Erweitert  </translation>
    </message>
    <message>
        <source>  Basic Settings  </source>
        <translation>  Grundeinstellungen  </translation>
    </message>
    <message>
        <source>  Button Mapping  </source>
        <translation>  Tastenbelegung  </translation>
    </message>
    <message>
        <source>  Pairing  </source>
        <translation>  Kopplung  </translation>
    </message>
    <message>
        <source>  Power Settings  </source>
        <translation>  Energie  </translation>
    </message>
    <message>
        <source> (damaged)</source>
        <translation> (beschädigt)</translation>
    </message>
    <message>
        <source>(none saved)</source>
        <translation>(keine gespeichert)</translation>
    </message>
    <message>
        <source>APPLY</source>
        <translation>ÜBERNEHMEN</translation>
    </message>
    <message>
        <source>Angle Snapping</source>
        <translation>Winkelkorrektur</translation>
    </message>
    <message>
        <source>Another program is using the mouse (kestrova-ctl): waiting for it to finish.</source>
        <translation>Ein anderes Programm verwendet die Maus (kestrova-ctl): Es wird gewartet, bis es fertig ist.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Back Button</source>
        <translation>Zurück-Taste</translation>
    </message>
    <message>
        <source>Back Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter Zurück-Taste</translation>
    </message>
    <message>
        <source>Battery Level:</source>
        <translation>Akkustand:</translation>
    </message>
    <message>
        <source>CPI Levels：</source>
        <translation>CPI-Stufen：</translation>
    </message>
    <message>
        <source>Charging</source>
        <translation>Lädt</translation>
    </message>
    <message>
        <source>Configurations</source>
        <translation>Konfigurationen</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Verbindung:</translation>
    </message>
    <message>
        <source>Corded Gaming Mode </source>
        <translation>Kabel-Spielmodus </translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Disable LED on Lift-Off</source>
        <translation>LED beim Anheben aus</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Dongle Firmware Version:</source>
        <translation>Dongle-Firmware:</translation>
    </message>
    <message>
        <source>Enable Deep Sleep</source>
        <translation>Tiefschlaf aktivieren</translation>
    </message>
    <message>
        <source>Enable Power Saving</source>
        <translation>Energiesparen aktivieren</translation>
    </message>
    <message>
        <source>Enter a key:</source>
        <translation>Taste drücken:</translation>
    </message>
    <message>
        <source>Enter a positive integer.</source>
        <translation>Geben Sie eine positive ganze Zahl ein.</translation>
    </message>
    <message>
        <source>Enter an integer between %1 and %2.</source>
        <translation>Geben Sie eine ganze Zahl zwischen %1 und %2 ein.</translation>
    </message>
    <message>
        <source>Factory Reset</source>
        <translation>Werkseinstellung</translation>
    </message>
    <message>
        <source>Forward Button</source>
        <translation>Vorwärts-Taste</translation>
    </message>
    <message>
        <source>Forward Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter Vorwärts-Taste</translation>
    </message>
    <message>
        <source>Get pair data</source>
        <translation>Kopplungsdaten lesen</translation>
    </message>
    <message>
        <source>Go Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>High Performance Mode</source>
        <translation>Hochleistungsmodus</translation>
    </message>
    <message>
        <source>Hold LMB, RMB and MMB for 3 seconds</source>
        <translation>Halten Sie die linke, rechte und mittlere Taste 3 Sekunden lang gedrückt</translation>
    </message>
    <message>
        <source>Kestrova battery low</source>
        <translation>Kestrova-Akku fast leer</translation>
    </message>
    <message>
        <source>Left Button</source>
        <translation>Linke Taste</translation>
    </message>
    <message>
        <source>Left Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter linke Taste</translation>
    </message>
    <message>
        <source>Left-handed Mode</source>
        <translation>Linkshändermodus</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Low Power Mode</source>
        <translation>Stromsparmodus</translation>
    </message>
    <message>
        <source>Middle Button</source>
        <translation>Mittlere Taste</translation>
    </message>
    <message>
        <source>Middle Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter mittlere Taste</translation>
    </message>
    <message>
        <source>Motion Jitter Filter</source>
        <translation>Bewegungs-Jitter-Filter</translation>
    </message>
    <message>
        <source>Motion Sync</source>
        <translation>Bewegungssynchronisation</translation>
    </message>
    <message>
        <source>Mouse Firmware Version:</source>
        <translation>Maus-Firmware:</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Name of the configuration:</source>
        <translation>Name der Konfiguration:</translation>
    </message>
    <message>
        <source>New name of &quot;%1&quot;:</source>
        <translation>Neuer Name für „%1“:</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Pair Default</source>
        <translation>Standard koppeln</translation>
    </message>
    <message>
        <source>Pair Dongle</source>
        <translation>Dongle koppeln</translation>
    </message>
    <message>
        <source>Polling Rate</source>
        <translation>Abfragerate</translation>
    </message>
    <message>
        <source>Quillmark Kestrova 4k Configuration Tool</source>
        <translation>Quillmark Kestrova 4k Konfigurationsprogramm</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Reading the mouse…</source>
        <translation>Maus wird gelesen…</translation>
    </message>
    <message>
        <source>RegisterDeviceNotification Failed!</source>
        <translation>Die Überwachung der Geräte ist fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Rename Configuration</source>
        <translation>Konfiguration umbenennen</translation>
    </message>
    <message>
        <source>Right Button</source>
        <translation>Rechte Taste</translation>
    </message>
    <message>
        <source>Right Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter rechte Taste</translation>
    </message>
    <message>
        <source>Ripple Control</source>
        <translation>Ripple-Kontrolle</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>Speichern unter…</translation>
    </message>
    <message>
        <source>Save Configuration</source>
        <translation>Konfiguration speichern</translation>
    </message>
    <message>
        <source>Sensor Power Mode:</source>
        <translation>Sensor-Energiemodus:</translation>
    </message>
    <message>
        <source>Slamclick Filter</source>
        <translation>Slamclick-Filter</translation>
    </message>
    <message>
        <source>Software Version:</source>
        <translation>Software-Version:</translation>
    </message>
    <message>
        <source>Start with the session</source>
        <translation>Mit der Sitzung starten</translation>
    </message>
    <message>
        <source>TQ Safe Mode</source>
        <translation>TQ-Sicherheitsmodus</translation>
    </message>
    <message>
        <source>TQ Speed Mode</source>
        <translation>TQ-Geschwindigkeitsmodus</translation>
    </message>
    <message>
        <source>The %1 is plugged in, but this user may not open it. Install the udev rule: sudo install -m 644 resources/70-kestrova-config.rules /etc/udev/rules.d/ and re-plug it.</source>
        <translation>%1 ist angeschlossen, aber dieser Benutzer darf das Gerät nicht öffnen. Installieren Sie die udev-Regel: sudo install -m 644 resources/70-kestrova-config.rules /etc/udev/rules.d/ und stecken Sie das Gerät neu ein.</translation>
    </message>
    <message>
        <source>The %1 is plugged in, but this user may not open it. The udev rule %2 is installed in %3: unplug the %1 and plug it in again, or log in again.</source>
        <translation>%1 ist angeschlossen, aber dieser Benutzer darf das Gerät nicht öffnen. Die udev-Regel %2 ist in %3 installiert: Stecken Sie das Gerät aus und wieder ein, oder melden Sie sich neu an.</translation>
    </message>
    <message>
        <source>The 4K dongle is being updated. Please wait until the update is complete before opening the Configuration Tool.</source>
        <translation>Der 4K-Dongle wird aktualisiert. Bitte warten Sie, bis die Aktualisierung abgeschlossen ist, bevor Sie das Konfigurationsprogramm öffnen.</translation>
    </message>
    <message>
        <source>The configuration was not deleted: %1.</source>
        <translation>Die Konfiguration wurde nicht gelöscht: %1.</translation>
    </message>
    <message>
        <source>The configuration was not loaded: %1.</source>
        <translation>Die Konfiguration wurde nicht geladen: %1.</translation>
    </message>
    <message>
        <source>The configuration was not renamed: %1.</source>
        <translation>Die Konfiguration wurde nicht umbenannt: %1.</translation>
    </message>
    <message>
        <source>The configuration was not saved: %1.</source>
        <translation>Die Konfiguration wurde nicht gespeichert: %1.</translation>
    </message>
    <message>
        <source>The desktop has no tray: the window opens instead.</source>
        <translation>Der Desktop hat keinen Infobereich: Stattdessen öffnet sich das Fenster.</translation>
    </message>
    <message>
        <source>The mouse did not confirm the last change and could not be read back: its settings are unknown until it is plugged in again or answers.</source>
        <translation>Die Maus hat die letzte Änderung nicht bestätigt und konnte nicht zurückgelesen werden: Ihre Einstellungen sind unbekannt, bis sie neu eingesteckt wird oder antwortet.</translation>
    </message>
    <message>
        <source>The mouse has %1 % of its battery left and will soon stop: plug in its cable.</source>
        <translation>Die Maus hat noch %1 % Akku und schaltet sich bald ab: Schließen Sie ihr Kabel an.</translation>
    </message>
    <message>
        <source>The mouse has %1 % of its battery left: charge it soon.</source>
        <translation>Die Maus hat noch %1 % Akku: Laden Sie sie bald auf.</translation>
    </message>
    <message>
        <source>The mouse is being read or written: try again when it is done.</source>
        <translation>Die Maus wird gerade gelesen oder beschrieben: Versuchen Sie es danach erneut.</translation>
    </message>
    <message>
        <source>Wheel Down</source>
        <translation>Rad nach unten</translation>
    </message>
    <message>
        <source>Wheel Up</source>
        <translation>Rad nach oben</translation>
    </message>
    <message>
        <source>Wired</source>
        <translation>Kabel</translation>
    </message>
    <message>
        <source>Wireless</source>
        <translation>Funk</translation>
    </message>
    <message>
        <source>Writing…</source>
        <translation>Wird geschrieben…</translation>
    </message>
    <message>
        <source>X/Y Settings</source>
        <translation>X/Y getrennt</translation>
    </message>
    <message>
        <source>Your changes have not been applied to the mouse yet. Apply them before closing?</source>
        <translation>Ihre Änderungen wurden noch nicht auf die Maus übertragen. Vor dem Schließen übernehmen?</translation>
    </message>
    <message>
        <source>after inactive for</source>
        <translation>nach Inaktivität von</translation>
    </message>
    <message>
        <source>dongle</source>
        <translation>Der Dongle</translation>
    </message>
    <message>
        <source>minute(s), range: 1 - 120</source>
        <translation>Minute(n), Bereich: 1 - 120</translation>
    </message>
    <message>
        <source>mouse</source>
        <translation>Die Maus</translation>
    </message>
    <message>
        <source>A configuration is already called &quot;%1&quot;. Replace it?</source>
        <translation>Eine Konfiguration heißt bereits &quot;%1&quot;. Ersetzen?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Delete the configuration &quot;%1&quot;? This cannot be undone.</source>
        <translation>Die Konfiguration &quot;%1&quot; löschen? Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1: kestrova-ctl is not kept off the mouse while this window runs.</source>
        <translation>%1: kestrova-ctl wird nicht von der Maus ferngehalten, solange dieses Fenster läuft.</translation>
    </message>
    <message>
        <source>the program&apos;s path &quot;%1&quot; holds a line break, which no autostart entry can name</source>
        <translation>der Pfad des Programms &quot;%1&quot; enthält einen Zeilenumbruch, den kein Autostart-Eintrag nennen kann</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>The autostart entry %1 was not written: %2.</source>
        <translation>Der Autostart-Eintrag %1 wurde nicht geschrieben: %2.</translation>
    </message>
    <message>
        <source>The autostart entry %1 was not removed: %2.</source>
        <translation>Der Autostart-Eintrag %1 wurde nicht entfernt: %2.</translation>
    </message>
</context>
</TS>
